#pragma once

// The server field of the task dialogs: a host name or address never holds blanks.

#include <QString>

#include <string>

// The text without its blanks (space, tab, ideographic space).
QString WithoutBlanks(const QString& text);
std::string RemoveBlanks(const std::string& text);
