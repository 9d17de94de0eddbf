/*
 * Splits the request at "]![", dispatches the fields, checks the reply ends in CRLF and returns it
 * unscrambled.
 */
#include "daemon_fixture.h"

#include "common/scramble.h"

#include <gtest/gtest.h>

QString DaemonFixture::ask(const QString &request)
{
    const QByteArray reply = daemon->dispatchCommand(request.split(QStringLiteral("]![")));
    if (reply.isEmpty())
        return QString();
    EXPECT_TRUE(reply.endsWith("\r\n"));
    return unscrambleText(QString::fromLatin1(reply.chopped(2)));
}
