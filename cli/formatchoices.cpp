#include "cli/formatchoices.h"

#include "cliplist/clipexport.h"
#include "timeline/timelineformat.h"
#include "transcript/retime.h"

QString scanFormatNames() { return formatNames(kClipListFormats).join(QLatin1Char('|')); }

QString syncFormatNames() { return (formatNames(kClipListFormats) + formatNames(kTimelineFormats)).join(QLatin1Char('|')); }

QString retimeFormatNames() { return formatNames(kRetimeFormats).join(QLatin1Char('|')); }

QString syncFormatChoices() { return listedWithOr(formatNames(kClipListFormats) + formatNames(kTimelineFormats)); }
