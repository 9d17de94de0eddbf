// Language lines with fallbacks, and the program version.
#include "console/ui/language_texts.h"

#include "console/core/console_settings.h"

QString uiText(int line, const char *fallback)
{
    if (line >= 0 && line < languageTexts.size())
        return languageTexts.at(line);
    return QString::fromUtf8(fallback);
}

QString consoleVersion()
{
    return QStringLiteral(TARNWATCH_CONSOLE_VERSION);
}
