// Every picture the console names exists in its resources at its size (with a double-size
// copy for high-density screens), and both language files are complete.
#include "console/core/console_settings.h"

#include <QFile>
#include <QImage>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// All pictures and language files are looked up under this resource path.
const QString prefix = QStringLiteral(":/new/prefix1/images/");

void expectPicture(const QString &name, int width, int height)
{
    // A missing or unreadable resource gives a null image, and the assert ends this picture's
    // checks there.
    const QImage image(prefix + name);
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_EQ(image.size(), QSize(width, height)) << name.toStdString();
    QString doubled = name;
    doubled.insert(doubled.lastIndexOf('.'), QStringLiteral("@2x"));
    const QImage large(prefix + doubled);
    ASSERT_FALSE(large.isNull()) << doubled.toStdString();
    EXPECT_EQ(large.size(), QSize(2 * width, 2 * height)) << doubled.toStdString();
    // A picture, not an empty canvas: some pixels are opaque.
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(opaque, image.width() * image.height() / 10) << name.toStdString();
}

TEST(ConsoleResources, EveryNamedPictureExistsAtItsSize)
{
    const char *small[] = {
        "ws_unknown_small.png",
        "ws_ok_small.png",
        "ws_warn_small.png",
        "ws_al_small.png",
        "ws_stop_small.png",
        "harddisk_NoSMART.png",
        "harddisk_Ok.png",
        "harddisk_Wrg.png",
        "harddisk_Alr.png",
        "connect.png",
        "disconnected.png",
        "information.png",
        "secure_at.png",
        "secure_red.png",
        "mail_error.png",
        "delete_small.png",
        "secure_apply.png",
        "secure_help.png",
        "gears_run.png",
        "tray_icon.png",
        "window_warning.png",
        "close.png",
        "thermometer.png",
        "term_Unsup.png",
    };
    for (const char *name : small)
        expectPicture(QString::fromLatin1(name), 16, 16);
    // The seventeen colour swatches, col0.png to col16.png.
    for (int colour = 0; colour <= 16; ++colour)
        expectPicture(QStringLiteral("col%1.png").arg(colour), 16, 16);
    const char *tools[] = {
        "add_host.png",
        "edit_host.png",
        "del_host.png",
        "document_up.png",
        "host_reset.png",
        "nav_refresh_blue.png",
        "media_play_green.png",
        "media_stop_red.png",
        "data_view.png",
        "data_forbidden.png",
        "smart_save.png",
        "scroll_delete.png",
        "log_save.png",
        "diagnostic_exec.png",
        "wrench.png",
        "book_blue.png",
        "book_green.png",
        "chart.png",
        "refreshe.png",
        "scroll_view.png",
        "dictionary.png",
        "about_app.png",
        "attr_health.png",
        "attr_h_p.png",
        "attr_info.png",
        "attr_perf.png",
    };
    for (const char *name : tools)
        expectPicture(QString::fromLatin1(name), 24, 24);
    // Large status pictures at 64, drive pictures at 48, thermometer backgrounds at 96 by 48, then
    // the backgrounds that each have their own size.
    for (const char *name : { "ws_stop_large.png", "ws_disc_large.png", "ws_unknown_large.png", "ws_ok_large.png",
             "ws_warn_large.png", "ws_al_large.png" })
        expectPicture(QString::fromLatin1(name), 64, 64);
    for (const char *name :
        { "l_Drive_Ok.png", "l_Drive_Wr.png", "l_Drive_Al.png", "l_Drive_Un.png", "l_Drive_St.png" })
        expectPicture(QString::fromLatin1(name), 48, 48);
    for (const char *name : { "term_empty.png", "term_empty_F.png", "term_not_sup.png", "term_not_mon.png" })
        expectPicture(QString::fromLatin1(name), 96, 48);
    expectPicture("fon_top.png", 64, 20);
    expectPicture("fon_center.png", 64, 64);
    expectPicture("fon_bottom.png", 64, 20);
    expectPicture("fon_legend.png", 160, 32);
    expectPicture("fon_GraphSets.png", 240, 160);
}

QStringList languageLines(const QString &name)
{
    QFile file(prefix + name);
    // A file that cannot be opened gives an empty list, which fails the size asserts below.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QTextStream stream(&file);
    // The file is read as UTF-8 so °C and the Russian lines come through intact.
    stream.setCodec("UTF-8");
    QStringList lines;
    while (!stream.atEnd())
        lines << stream.readLine();
    return lines;
}

TEST(ConsoleResources, LanguageFilesHave119LinesWithTheSharedEnglishLines)
{
    const QStringList english = languageLines("headers.en");
    const QStringList russian = languageLines("headers.ru");
    ASSERT_EQ(english.size(), 119);
    ASSERT_EQ(russian.size(), 119);
    EXPECT_EQ(english[0], "Computer/Disks");
    EXPECT_EQ(english[1], "°C");
    EXPECT_EQ(english[2], "°F");
    EXPECT_EQ(english[35], "Hide column \"Type\"");
    EXPECT_EQ(english[48], "White");
    EXPECT_EQ(english[64], "Lightgray");
    EXPECT_EQ(english[86], "Orvex Hard Disk Monitor");
    EXPECT_EQ(english[91], " has ");
    EXPECT_EQ(english[118], "Commentary");
    for (int line = 86; line <= 105; ++line)
        EXPECT_EQ(russian[line], english[line]) << line;
    int translated = 0;
    // Of the 99 remaining lines, more than 90 must differ from the English ones, so nearly all of
    // them are translated.
    for (int line = 0; line < 119; ++line)
        translated += (line < 86 || line > 105) && russian[line] != english[line];
    EXPECT_GT(translated, 90);
    for (int line = 0; line < 119; ++line) {
        EXPECT_FALSE(english[line].isEmpty()) << line;
        EXPECT_FALSE(russian[line].isEmpty()) << line;
    }

    ASSERT_TRUE(loadLanguage(1));
    EXPECT_EQ(languageTexts.value(13), russian[13]);
    ASSERT_TRUE(loadLanguage(0));
    EXPECT_EQ(languageTexts.value(13), "Event Log");
}

} // namespace
