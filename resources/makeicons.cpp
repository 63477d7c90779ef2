// Renders the SVG icon into the PNG sizes desktops look for, through Qt's SVG image plugin.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: makeicons ICON.svg OUTPUT_FOLDER SIZE...\n");
        return 2;
    }
    // Sizes start at argv[3], and each gets a reader of its own.
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        QImageReader reader(QString::fromLocal8Bit(argv[1]));
        // Set before read(), so the SVG is drawn at this size instead of being scaled as pixels
        // afterwards.
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        const QString out = QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        // The first size that fails ends the run; PNGs already written for earlier sizes stay.
        if (image.isNull() || !image.save(out)) {
            std::fprintf(stderr, "makeicons: %s at %d: %s\n", argv[1], size, qPrintable(reader.errorString()));
            return 1;
        }
    }
    return 0;
}
