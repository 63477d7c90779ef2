#include "settings/jsonlayout.h"

QByteArray settingsFileText(const nlohmann::ordered_json& value, Platform platform)
{
    // Text that is not valid UTF-8 cannot come from Qt strings; replacing it keeps a hand-edited
    // oddity from stopping the save.
    const std::string text = value.dump(4, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    QByteArray bytes = QByteArray::fromStdString(text);
    // Line breaks inside strings are always escaped, so every raw LF is a line end.
    if (platform == Platform::Windows)
        bytes.replace("\n", "\r\n");
    return bytes;
}
