#include "cli/renderboard.h"

#include <QFileInfo>

QString progressBar(double fraction)
{
    // Both figures are cut, not rounded: 0.5 gives 15 marks and 50%, 0.999 gives 29 marks and 99%.
    const int filled = qBound(0, int(fraction * 30), 30);
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(30 - filled, QLatin1Char('.')) + QLatin1Char(']')
        + QStringLiteral(" %1%").arg(int(fraction * 100), 3);
}

RenderBoard::RenderBoard(QTextStream& err, bool terminal, int jobs, int total)
    : err_(err), terminal_(terminal), jobs_(jobs), total_(total)
{
}

void RenderBoard::clear()
{
    // Moves up over the block and erases to the end of the screen. Skipped at zero, since
    // terminals read a move by 0 as a move by 1.
    if (lines_ > 0)
        err_ << "\x1b[" << lines_ << "A\r\x1b[J";
    lines_ = 0;
}

void RenderBoard::draw()
{
    clear();
    for (auto it = board_.cbegin(); it != board_.cend(); ++it)
        err_ << progressBar(it.value()) << " " << QFileInfo(it.key()).fileName() << "\n";
    err_ << "total: " << finished_ << " of " << total_ << " clips\n";
    // One line per running clip plus the total.
    lines_ = int(board_.size()) + 1;
    err_.flush();
}

void RenderBoard::started(const ClipItem& clip)
{
    // Below any real fraction, so a first report of 0 already passes the 0.01 step and draws the
    // empty bar.
    shownFraction_ = -1;
    board_[clip.fullpath] = 0;
    if (terminal_ && jobs_ > 1)
        draw();
}

void RenderBoard::progressed(const ClipItem& clip, double fraction)
{
    if (!terminal_ || clip.lengthSeconds <= 0)
        return;
    if (jobs_ > 1) {
        // Limits redraws to steps of a hundredth: after 0.50, a report of 0.505 is dropped and
        // 0.52 is drawn.
        if (fraction - board_.value(clip.fullpath) >= 0.01) {
            board_[clip.fullpath] = fraction;
            draw();
        }
        return;
    }
    if (fraction - shownFraction_ < 0.01)
        return;
    shownFraction_ = fraction;
    err_ << "\r" << progressBar(fraction) << " " << clip.fn;
    err_.flush();
}

void RenderBoard::ended(const ClipItem& clip, RenderState state)
{
    board_.remove(clip.fullpath);
    ++finished_;
    if (terminal_ && jobs_ > 1)
        clear();
    else if (terminal_)
        err_ << "\r";
    const QString mark = state == RenderState::Done ? progressBar(1.0)
        : state == RenderState::Stopped             ? QStringLiteral("[stopped]")
        : state == RenderState::Skipped             ? QStringLiteral("[skipped]")
                                                    : QStringLiteral("[failed]");
    err_ << mark << " " << clip.fn << "\n";
    if (terminal_ && jobs_ > 1)
        draw();
    err_.flush();
}
