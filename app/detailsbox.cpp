#include "app/detailsbox.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int kLeastLines = 15;

} // namespace

DetailsBox::DetailsBox(const QString& summary, const QString& details, const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setSizeGripEnabled(true);
    auto* text = new QLabel(summary, this);
    text->setObjectName(QStringLiteral("summary"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    details_ = new QPlainTextEdit(details, this);
    details_->setObjectName(QStringLiteral("details"));
    details_->setReadOnly(true);
    details_->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFontMetrics lines(details_->font());
    details_->setMinimumHeight(lines.lineSpacing() * (kLeastLines + 1) + 2 * details_->frameWidth()
                               + int(details_->document()->documentMargin() * 2));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* copy = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copy"));
    connect(copy, &QPushButton::clicked, this,
            [summary, details] { QApplication::clipboard()->setText(summary + QStringLiteral("\n\n") + details); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(details_, 1);
    layout->addWidget(buttons);
    resize(qMax(sizeHint().width(), 560), sizeHint().height());
}

int DetailsBox::visibleLines() const { return details_->viewport()->height() / QFontMetrics(details_->font()).lineSpacing(); }
