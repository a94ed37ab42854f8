#pragma once

#include <QString>

class QPlainTextEdit;
class QWidget;

// A multi-line text field `lignes` lines high (0 leaves its height alone). Tab leaves it as it
// leaves every other field: a comment needs no tab character, and the button after it stays
// one key away.
QPlainTextEdit *champMultiligne(QWidget *parent = nullptr, int lignes = 0, const QString &texte = {});
