#pragma once

#include <QString>

// How a run ended, the same for a scan, a render and a pairing: it finished (what it did is in
// its result), it was cancelled (with why: "Escape was pressed"), or it failed (with why).
class RunOutcome {
public:
    enum class Kind { Finished, Cancelled, Failed };

    static RunOutcome finished() { return RunOutcome(Kind::Finished, QString()); }
    static RunOutcome cancelled(const QString& why) { return RunOutcome(Kind::Cancelled, why); }
    static RunOutcome failed(const QString& why) { return RunOutcome(Kind::Failed, why); }

    Kind kind() const { return kind_; }
    bool isFinished() const { return kind_ == Kind::Finished; }
    bool isCancelled() const { return kind_ == Kind::Cancelled; }
    bool isFailed() const { return kind_ == Kind::Failed; }
    // Why it was cancelled or failed; empty for a run that finished.
    const QString& reason() const { return reason_; }

private:
    RunOutcome(Kind kind, const QString& reason) : kind_(kind), reason_(reason) {}
    Kind kind_;
    QString reason_;
};
