#pragma once

#include <QDialog>

#include <memory>

class Ui_Dialog;

// The small window that shows how far a download has come.
class downloadinfo : public QDialog {
    Q_OBJECT
public:
    downloadinfo();
    ~downloadinfo() override;

    // Sets the text; it shows the next time the event loop turns, between two pieces.
    void showpercentage(const QString& text);
    QString text() const;

private:
    std::unique_ptr<Ui_Dialog> ui;
};
