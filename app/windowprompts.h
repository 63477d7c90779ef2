#pragma once

#include "app/dialogs.h"
#include "app/downloadinfo.h"
#include "tools/findffmpeg.h"

#include <memory>

// The tool check's messages and questions through the window's dialogs, and its download
// progress in a `downloadinfo` window.
class WindowToolPrompts : public ToolPrompts {
public:
    WindowToolPrompts(QWidget* window, Dialogs& dialogs) : window_(window), dialogs_(dialogs) {}

    void warn(const QString& text, const QString& title) override { dialogs_.warn(window_, text, title); }
    bool ask(const QString& text, const QString& title, bool yesIsDefault) override
    {
        return dialogs_.ask(window_, text, title, yesIsDefault);
    }
    DownloadProgress progress() override;

    // The most recent progress window, if a download has started.
    downloadinfo* downloadWindow() const { return downloadinfo_.get(); }

private:
    QWidget* window_;
    Dialogs& dialogs_;
    std::unique_ptr<downloadinfo> downloadinfo_;
};
