/*
 * A small titled dialog around a generated form, whose single label both shows the progress text
 * and hands it back.
 */
#include "app/downloadinfo.h"

#include "ui_downloadInfo.h"

downloadinfo::downloadinfo() : ui(std::make_unique<Ui_Dialog>())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Download info"));
}

downloadinfo::~downloadinfo() = default;

void downloadinfo::showpercentage(const QString& text) { ui->label_info->setText(text); }

QString downloadinfo::text() const { return ui->label_info->text(); }
