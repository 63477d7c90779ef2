#pragma once

#include "clips/clipitem.h"

#include <QMap>
#include <QString>
#include <QTextStream>

// What `tollamere-cli render` shows on standard error while clips render: one clip at a time, a
// bar that fills; several, a line for each running clip and a total, redrawn in place. Off a
// terminal only each clip's end is written.
class RenderBoard {
public:
    RenderBoard(QTextStream& err, bool terminal, int jobs, int total);

    void started(const ClipItem& clip);
    void progressed(const ClipItem& clip, double fraction);
    void ended(const ClipItem& clip, RenderState state);

private:
    void clear();
    void draw();

    QTextStream& err_;
    bool terminal_;
    int jobs_;
    int total_;
    int finished_ = 0;
    double shownFraction_ = -1;
    QMap<QString, double> board_; // by full path: two folders may hold one name
    int lines_ = 0;
};

// A progress bar of 30 places and the percentage.
QString progressBar(double fraction);
