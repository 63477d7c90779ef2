// Lays out the manual, written in Markdown, as the PDF that "Open the manual" shows, and as an
// HTML copy for a desktop without a PDF viewer.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QVector>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: makemanual MANUAL.md OUTPUT.pdf OUTPUT.html\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "makemanual: cannot read %s\n", argv[1]);
        return 1;
    }

    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 10));
    document.setDefaultStyleSheet(QStringLiteral("table { border-collapse: collapse; } td, th { padding: 3px; }"));
    document.setMarkdown(QString::fromUtf8(source.readAll()));
    // Commands, options and file names (Markdown code) in a monospace face. Code is what the
    // Markdown reader gave a font family of its own (the platform's fixed font, which a headless
    // build does not have). The ranges are found first: changing a format splits the fragments.
    QVector<QPair<int, int>> code;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().hasProperty(QTextFormat::FontFamily)
                || block.blockFormat().hasProperty(QTextFormat::BlockCodeFence))
                code.append({fragment.position(), fragment.length()});
        }
    }
    QTextCharFormat mono;
    mono.setFontFamily(QStringLiteral("Liberation Mono"));
    mono.setFontFixedPitch(true);
    for (const auto& range : code) {
        QTextCursor cursor(&document);
        cursor.setPosition(range.first);
        cursor.setPosition(range.first + range.second, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(mono);
    }

    QFile html(QString::fromLocal8Bit(argv[3]));
    if (!html.open(QIODevice::WriteOnly) || html.write(document.toHtml("utf-8").toUtf8()) <= 0) {
        std::fprintf(stderr, "makemanual: cannot write %s\n", argv[3]);
        return 1;
    }
    html.close();

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("Tollamere manual"));
    pdf.setCreator(QStringLiteral("Tollamere"));
    pdf.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
    document.print(&pdf);
    return QFile::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
