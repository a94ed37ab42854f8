#pragma once

#include <QString>

#include <stdexcept>

// Failure of a record conversion. `message()` is the text meant for the screen.
// Catch RecordException for any of them, or one of the three kinds below.
class RecordException : public std::runtime_error
{
public:
    explicit RecordException(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A column holds a value of a kind it does not accept (text in an integer column,
// an integer in a text column), or a required column is null or missing.
class RecordTypeException : public RecordException
{
public:
    using RecordException::RecordException;
};

// An argument outside its domain, e.g. an unknown clocking code
// ("Type de pointage inconnu: " followed by the code).
class RecordArgumentException : public RecordException
{
public:
    using RecordException::RecordException;
};

// A text that does not parse as a date-time.
class RecordFormatException : public RecordException
{
public:
    using RecordException::RecordException;
};
