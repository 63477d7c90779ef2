// Prints each family's format names from its table, a family a line ("clips tsv csv ale json"),
// so the completion and the manual are made from the tables the commands parse with.
#include "cliplist/clipexport.h"
#include "timeline/timelineformat.h"
#include "transcript/retime.h"

#include <QTextStream>

#include <cstdio>

int main()
{
    QTextStream out(stdout);
    out << "clips " << formatNames(kClipListFormats).join(QLatin1Char(' ')) << "\n";
    out << "timelines " << formatNames(kTimelineFormats).join(QLatin1Char(' ')) << "\n";
    out << "retime " << formatNames(kRetimeFormats).join(QLatin1Char(' ')) << "\n";
    return 0;
}
