#include "timeline/take.h"

#include "timeline/timeline.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace {

// Camera clips in one set when they heard the same recording file, or when one of them was
// heard by none and they ran at the same time on the same day.
class Sets {
public:
    explicit Sets(int count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), 0); }
    int find(int k)
    {
        while (parent_[k] != k)
            k = parent_[k] = parent_[parent_[k]];
        return k;
    }
    void join(int a, int b)
    {
        a = find(a);
        b = find(b);
        // The earlier camera clip names the set, so takes keep the order the cameras are laid in.
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    QVector<int> parent_;
};

bool overlap(const TimelineCamera& a, const TimelineCamera& b)
{
    return a.day == b.day && a.start() < b.start() + b.length() && b.start() < a.start() + a.length();
}

RationalTime samples(qint64 count, int samrate) { return RationalTime::ofSamples(count, samrate); }

// Places the take's angles: from its first recording at its own timecode, each camera clip at
// the recording's sample it heard at its first frame, each further recording from a camera clip
// that heard it; camera clips no recording heard at their own timecode. Positions spread until
// nothing changes: a take holds few clips.
TimelineTake placed(const QVector<TimelineCamera>& cameras, const QVector<int>& members)
{
    TimelineTake take;
    QHash<QString, int> recordingAngle; // path -> index in angles
    QVector<TakeAngle> recordings;
    QHash<int, RationalTime> cameraAt;
    for (int camera : members) {
        for (int k = 0; k < cameras[camera].sounds.size(); ++k) {
            const TimelineSound& sound = cameras[camera].sounds[k];
            if (recordingAngle.contains(sound.path))
                continue;
            recordingAngle.insert(sound.path, int(recordings.size()));
            recordings << TakeAngle{camera, k, sound.name, RationalTime(), sound.length()};
        }
    }
    QVector<bool> recordingPlaced(recordings.size(), false);
    // Recordings no camera clip links to the first (joined through a camera no one heard) start
    // afresh at their own timecode.
    for (int anchor = 0; anchor < recordings.size(); ++anchor) {
        if (recordingPlaced[anchor])
            continue;
        recordings[anchor].at = cameras[recordings[anchor].camera].sounds[recordings[anchor].sound].start();
        recordingPlaced[anchor] = true;
        for (bool changed = true; changed;) {
            changed = false;
            for (int camera : members) {
                for (const TimelineSound& sound : cameras[camera].sounds) {
                    const int r = recordingAngle.value(sound.path);
                    const RationalTime offset = samples(sound.offsetSamples, sound.samrate);
                    if (recordingPlaced[r] && !cameraAt.contains(camera)) {
                        cameraAt.insert(camera, recordings[r].at + offset);
                        changed = true;
                    } else if (!recordingPlaced[r] && cameraAt.contains(camera)) {
                        recordings[r].at = cameraAt.value(camera) - offset;
                        recordingPlaced[r] = true;
                        changed = true;
                    }
                }
            }
            // A conformed copy starts where its recording's sample it begins with sounds.
            for (int r = 0; r < recordings.size(); ++r) {
                const TimelineSound& copy = cameras[recordings[r].camera].sounds[recordings[r].sound];
                const int source = recordingAngle.value(copy.conformedFrom, -1);
                if (copy.conformedFrom.isEmpty() || source < 0 || recordingPlaced[r] == recordingPlaced[source])
                    continue;
                const RationalTime into = samples(copy.conformedFromSample, copy.samrate);
                if (recordingPlaced[source])
                    recordings[r].at = recordings[source].at + into;
                else
                    recordings[source].at = recordings[r].at - into;
                recordingPlaced[r] = recordingPlaced[source] = true;
                changed = true;
            }
        }
    }
    for (int camera : members) {
        const TimelineCamera& clip = cameras[camera];
        take.angles << TakeAngle{camera, -1, clip.name, cameraAt.value(camera, clip.start()), clip.length()};
    }
    take.angles << recordings;
    take.start = take.angles.first().at;
    take.end = take.angles.first().end();
    for (const TakeAngle& angle : take.angles) {
        take.start = std::min(take.start, angle.at);
        take.end = std::max(take.end, angle.end());
    }
    take.name = cameras[members.first()].name;
    if (!recordings.isEmpty()) {
        const TimelineSound& sound = cameras[recordings[0].camera].sounds[recordings[0].sound];
        if (!sound.scene.isEmpty() && !sound.take.isEmpty())
            take.name = sound.scene + QLatin1Char('-') + sound.take;
    }
    return take;
}

} // namespace

int TimelineTake::cameraCount() const
{
    return int(std::count_if(angles.begin(), angles.end(), [](const TakeAngle& angle) { return !angle.isRecording(); }));
}

const TakeAngle* TimelineTake::soundAngle() const
{
    const auto found = std::find_if(angles.begin(), angles.end(), [](const TakeAngle& angle) { return angle.isRecording(); });
    return found == angles.end() ? nullptr : &*found;
}

QVector<TimelineTake> takesOf(const QVector<TimelineCamera>& cameras, bool grouped)
{
    const int count = int(cameras.size());
    Sets sets(count);
    if (grouped) {
        QHash<QString, int> heardBy; // recording path -> the first camera clip that heard it
        for (int k = 0; k < count; ++k) {
            for (const TimelineSound& sound : cameras[k].sounds) {
                const auto known = heardBy.constFind(sound.heardOn());
                if (known == heardBy.constEnd())
                    heardBy.insert(sound.heardOn(), k);
                else
                    sets.join(*known, k);
            }
        }
        for (int a = 0; a < count; ++a) {
            for (int b = a + 1; b < count; ++b) {
                if ((cameras[a].sounds.isEmpty() || cameras[b].sounds.isEmpty()) && overlap(cameras[a], cameras[b]))
                    sets.join(a, b);
            }
        }
    }
    QVector<QVector<int>> members(count);
    for (int k = 0; k < count; ++k)
        members[sets.find(k)] << k;
    QVector<TimelineTake> takes;
    for (const QVector<int>& set : members) {
        if (!set.isEmpty())
            takes << placed(cameras, set);
    }
    return takes;
}
