/*
 * Loads the optional look of the program; call loadThemePack first, so the pictures are registered
 * when Qt reads the style sheet.
 */
#include "app/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QResource>

bool loadThemePack(const AppContext& ctx)
{
    const QString themes = ctx.resource(QStringLiteral("themes"));
    if (themes.isEmpty())
        return false;
    return QResource::registerResource(QDir(themes).filePath(QStringLiteral("dark.rcc")));
}

void applyStyleSheet(QApplication& app, const AppContext& ctx)
{
    QFile css(ctx.resource(QStringLiteral("style.css")));
    // An empty name means no style sheet was located, so opening is not tried.
    if (css.fileName().isEmpty() || !css.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    app.setStyleSheet(QString::fromUtf8(css.readAll()));
}
