#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

// One format of a family of files a command writes (the clip list's, the timelines', a retimed
// transcript's): its name on the command line, its files' extension, its name in the save
// dialog and the help, and what writes it. Each family keeps its formats in one table, so the
// parsers, the dialogs, the usage texts, the completion and the manual cannot disagree.
template <typename Format, typename Writer> struct FileFormat {
    Format format;
    const char* name; // matched in any case
    const char* suffix; // a file is known by it, and by the name as its extension
    const char* label; // the save dialog's name for it; null where the dialog does not offer it
    const char* note; // what the help says of it; null for nothing
    Writer write;
};

// The format of a family called `name`, in any case; null for none.
template <typename Table> auto formatNamed(const Table& table, const QString& name) -> decltype(&*std::begin(table))
{
    for (const auto& entry : table) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

// The format a file name's extension names; null for none.
template <typename Table> auto formatOfFile(const Table& table, const QString& path) -> decltype(&*std::begin(table))
{
    const QString suffix = QFileInfo(path).suffix();
    for (const auto& entry : table) {
        if (suffix.compare(QLatin1String(entry.suffix), Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return formatNamed(table, suffix);
}

// The names in table order.
template <typename Table> QStringList formatNames(const Table& table)
{
    QStringList names;
    for (const auto& entry : table)
        names << QLatin1String(entry.name);
    return names;
}

// "a, b or c": names as a message lists them.
inline QString listedWithOr(QStringList names)
{
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

template <typename Table> QString formatChoices(const Table& table) { return listedWithOr(formatNames(table)); }

// "a (note), b or c (note)": the names with what the help says of each.
template <typename Table> QString formatHelp(const Table& table)
{
    QStringList parts;
    for (const auto& entry : table)
        parts << (entry.note ? QStringLiteral("%1 (%2)").arg(QLatin1String(entry.name), QLatin1String(entry.note))
                             : QString::fromLatin1(entry.name));
    return listedWithOr(parts);
}

// The save dialog's filters, one a format it offers: "CSV (*.csv);;JSON (*.json)".
template <typename Table> QString dialogFilters(const Table& table)
{
    QStringList filters;
    for (const auto& entry : table) {
        if (entry.label)
            filters << QStringLiteral("%1 (*.%2)").arg(QLatin1String(entry.label), QLatin1String(entry.suffix));
    }
    return filters.join(QStringLiteral(";;"));
}
