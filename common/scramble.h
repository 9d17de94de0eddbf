// The keyed, reversible transformation of every protocol line and every ini line to hex text.
#pragma once

#include <QString>

// Exactly 128 printable ASCII characters; the console compiles the same key.
extern const char ScrambleKey[129];

// Seeds the process-wide generator that picks each scrambling's start step.
void seedScrambler(unsigned int seed);

// Scrambles with a start step drawn from the process-wide generator.
QString scrambleText(const QString &text);
// Draws the next start step (0 to 99) from the process-wide generator, as scrambleText does;
// for replies scrambled in pieces.
int drawScrambleStep();
// Scrambles with the given start step (0 to 99); the generator is not touched.
QString scrambleTextWithStep(const QString &text, int step);

// The clear text, or "~ERR" when the length field is missing or wrong.
QString unscrambleText(const QString &scrambled);
