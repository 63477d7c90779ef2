#pragma once

#include <QString>

// The `--format` names of each command, from the format tables, as usage lines write them
// ("tsv|csv|ale|json"), and as messages list them ("tsv, csv, ale or json").
QString scanFormatNames();
QString syncFormatNames();
QString retimeFormatNames();
QString syncFormatChoices();
