#pragma once

#include "base/platform.h"

#include <QString>
#include <QStringList>

class QWidget;

// Every message box, question and hand-over to the desktop goes through here, so tests can
// answer them without a screen.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal message with one OK button.
    virtual void warn(QWidget* parent, const QString& text, const QString& title) = 0;
    // The same with a one-line text and a long list behind a details button.
    virtual void warnWithDetails(QWidget* parent, const QString& summary, const QString& details, const QString& title) = 0;
    virtual void about(QWidget* parent, const QString& title, const QString& text) = 0;
    // Opens a file or folder with the system's default application; false when that failed.
    virtual bool openExternally(const QString& path) = 0;
    // Whether the desktop has a program that shows PDF files.
    virtual bool canShowPdf() = 0;
    // A notice through the desktop's notification service, for a long run that ended while the
    // user looked elsewhere; nothing where no such service runs.
    virtual void notify(const QString& title, const QString& text) = 0;
    // A folder chosen by the user, or empty text when the dialog was cancelled.
    virtual QString pickFolder(QWidget* parent, const QString& caption, const QString& start) = 0;
    // Files and folders chosen together in Qt's own file dialog (Open takes a selected folder
    // rather than entering it), or none.
    virtual QStringList pickSources(QWidget* parent, const QString& caption, const QString& start) = 0;
    // A file chosen in Qt's own file dialog, or empty text.
    virtual QString pickFile(QWidget* parent, const QString& caption, const QString& start, const QString& filter) = 0;
    // A file name to save under and the filter chosen with it, or empty text. The dialog does not
    // ask about replacing a file: the caller does, through `ask`.
    virtual QString saveFile(QWidget* parent, const QString& caption, const QString& start, const QString& filters,
                             QString* chosenFilter)
        = 0;
    // A Yes/No question; true for Yes. `yesIsDefault` decides what Enter answers.
    virtual bool ask(QWidget* parent, const QString& text, const QString& title, bool yesIsDefault) = 0;
    // A message whose text may hold rich-text line breaks ("<br>").
    virtual void richWarn(QWidget* parent, const QString& text, const QString& title) = 0;
    // A question with answers of its own, the first the default; the index of the one chosen,
    // or -1 when the box was closed.
    virtual int choose(QWidget* parent, const QString& text, const QString& title, const QStringList& answers) = 0;
};

// The real dialogs: Qt message boxes and the platform's opener.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(Platform platform) : platform_(platform) {}

    void warn(QWidget* parent, const QString& text, const QString& title) override;
    void warnWithDetails(QWidget* parent, const QString& summary, const QString& details, const QString& title) override;
    void about(QWidget* parent, const QString& title, const QString& text) override;
    bool openExternally(const QString& path) override;
    bool canShowPdf() override;
    void notify(const QString& title, const QString& text) override;
    QString pickFolder(QWidget* parent, const QString& caption, const QString& start) override;
    QStringList pickSources(QWidget* parent, const QString& caption, const QString& start) override;
    QString pickFile(QWidget* parent, const QString& caption, const QString& start, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& caption, const QString& start, const QString& filters,
                     QString* chosenFilter) override;
    bool ask(QWidget* parent, const QString& text, const QString& title, bool yesIsDefault) override;
    void richWarn(QWidget* parent, const QString& text, const QString& title) override;
    int choose(QWidget* parent, const QString& text, const QString& title, const QStringList& answers) override;

private:
    Platform platform_;
};
