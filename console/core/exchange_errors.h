// The error codes of a protocol exchange and the texts shown for them.
#pragma once

#include <QString>

enum ExchangeError {
    ExchangeOk = 0,
    ExchangeBadAnswer = 1, // also a bad command queue
    ExchangeHostNotFound = 2,
    ExchangeRefused = 3,
    ExchangeSocketError = 4,
    ExchangePaused = 5,
    ExchangeBadHostIndex = 6,
    ExchangeTimeOut = 7,
    ExchangeCancelled = 10,
};

QString badAnswerText(); // 1
QString badCommandListText(); // 1
QString hostNotFoundText(); // 2
QString connectionRefusedText(); // 3
QString socketErrorText(const QString &socketError); // 4
QString servicePausedText(); // 5
QString badHostIndexText(); // 6
QString timeOutText(bool thisComputer); // 7
QString cancelledText(); // 10
