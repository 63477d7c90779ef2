#pragma once

#include <QDialog>

class QPlainTextEdit;

// A warning with a long list (150 files that could not be read): the one-line summary above the
// whole list, which shows at least 15 lines, grows with the box and can be copied at once.
class DetailsBox : public QDialog {
    Q_OBJECT
public:
    DetailsBox(const QString& summary, const QString& details, const QString& title, QWidget* parent = nullptr);

    // The list's lines that show without scrolling.
    int visibleLines() const;

private:
    QPlainTextEdit* details_;
};
