#include "app/dialogs.h"

#include "app/detailsbox.h"

#include "base/processrunner.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {

// Puts the focus back where it was once a file dialog closes: the window manager often hands it
// to another control (Space would then press that one).
class FocusBack {
public:
    explicit FocusBack(QWidget* parent)
        : widget_(QApplication::focusWidget() ? QApplication::focusWidget()
                      : parent                ? parent->window()->focusWidget()
                                              : nullptr)
    {
    }
    ~FocusBack()
    {
        if (widget_)
            widget_->setFocus(Qt::OtherFocusReason);
    }
    FocusBack(const FocusBack&) = delete;
    FocusBack& operator=(const FocusBack&) = delete;

private:
    QPointer<QWidget> widget_;
};

// Most messages carry the title "Warning"; the others (a tool that works, a run's outcome) are news.
QMessageBox::Icon iconFor(const QString& title)
{
    return title == QLatin1String("Warning") ? QMessageBox::Warning : QMessageBox::Information;
}

} // namespace

void QtDialogs::warn(QWidget* parent, const QString& text, const QString& title)
{
    QMessageBox box(iconFor(title), title, text, QMessageBox::Ok, parent);
    box.exec();
}

void QtDialogs::warnWithDetails(QWidget* parent, const QString& summary, const QString& details, const QString& title)
{
    DetailsBox box(summary, details, title, parent);
    box.exec();
}

void QtDialogs::about(QWidget* parent, const QString& title, const QString& text) { QMessageBox::about(parent, title, text); }

bool QtDialogs::openExternally(const QString& path)
{
    if (platform_ == Platform::MacOS) {
        // "open" hands the path over; what it thinks of the path is its own, so it is not waited for.
        return startHandOver(QStringLiteral("open"), {path});
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtDialogs::canShowPdf()
{
    if (platform_ != Platform::Other)
        return true;
    // xdg-open hands any file over and says nothing of whether a program took it: ask first.
    ProcessOptions options;
    options.timeoutMs = 3000;
    const ProcessResult asked
        = runProgram(QStringLiteral("xdg-mime"),
                     {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")}, options);
    return asked.succeeded() && !asked.output.trimmed().isEmpty();
}

void QtDialogs::notify(const QString& title, const QString& text)
{
    QDBusInterface service(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                           QStringLiteral("org.freedesktop.Notifications"), QDBusConnection::sessionBus());
    if (!service.isValid())
        return;
    // Notify(app name, replaces id, icon, summary, body, actions, hints, timeout in ms).
    service.asyncCall(QStringLiteral("Notify"), QStringLiteral("Tollamere"), 0u, QStringLiteral("org.tollamere.Tollamere"), title,
                      text, QStringList(), QVariantMap(), -1);
}

QString QtDialogs::pickFolder(QWidget* parent, const QString& caption, const QString& start)
{
    const FocusBack back(parent);
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

namespace {

// Qt's file dialog enters a folder when Open is pressed on it; this one takes it as chosen, so
// files and folders can be picked together.
class SourcePicker : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    void accept() override
    {
        if (!selectedFiles().isEmpty())
            QDialog::accept();
    }
};

} // namespace

QStringList QtDialogs::pickSources(QWidget* parent, const QString& caption, const QString& start)
{
    const FocusBack back(parent);
    SourcePicker dialog(parent, caption, start);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString QtDialogs::pickFile(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    const FocusBack back(parent);
    return QFileDialog::getOpenFileName(parent, caption, start, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

QString QtDialogs::saveFile(QWidget* parent, const QString& caption, const QString& start, const QString& filters,
                            QString* chosenFilter)
{
    const FocusBack back(parent);
    return QFileDialog::getSaveFileName(parent, caption, start, filters, chosenFilter,
                                        QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
}

bool QtDialogs::ask(QWidget* parent, const QString& text, const QString& title, bool yesIsDefault)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int QtDialogs::choose(QWidget* parent, const QString& text, const QString& title, const QStringList& answers)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (const QString& answer : answers)
        buttons << box.addButton(answer, QMessageBox::ActionRole);
    if (!buttons.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

void QtDialogs::richWarn(QWidget* parent, const QString& text, const QString& title)
{
    QMessageBox box(parent);
    box.setIcon(iconFor(title));
    box.setWindowTitle(title);
    box.setTextFormat(Qt::RichText);
    box.setText(text);
    box.exec();
}
