/*
 * Builds the three hooks that open, update and close the progress window; they capture this
 * object, which must therefore outlive them.
 */
#include "app/windowprompts.h"

DownloadProgress WindowToolPrompts::progress()
{
    DownloadProgress hooks;
    hooks.open = [this] {
        downloadinfo_ = std::make_unique<downloadinfo>();
        downloadinfo_->show();
    };
    hooks.show = [this](const QString& text) {
        if (downloadinfo_)
            downloadinfo_->showpercentage(text);
    };
    hooks.close = [this] {
        if (downloadinfo_)
            downloadinfo_->close();
    };
    return hooks;
}
