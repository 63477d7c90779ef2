#pragma once

#include "app/dialogs.h"

#include <QStringList>

// Answers the window's dialogs without a screen and keeps what was shown.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString title;
        QString text;
    };
    QList<Shown> warnings;
    QList<Shown> abouts;
    QStringList opened;
    bool openSucceeds = true;

    void warn(QWidget*, const QString& text, const QString& title) override { warnings.append({title, text}); }
    void about(QWidget*, const QString& title, const QString& text) override { abouts.append({title, text}); }
    bool openExternally(const QString& path) override
    {
        opened << path;
        return openSucceeds;
    }
};
