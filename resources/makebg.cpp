// Writes the still background used behind burnt-in timecode when a clip has no picture:
// a plain dark 1280x720 frame.
#include <QColor>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makebg OUTPUT.png\n");
        return 2;
    }
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(QColor(0x16, 0x18, 0x1c));
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "makebg: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
