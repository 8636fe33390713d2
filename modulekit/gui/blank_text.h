#pragma once

// Blanks the task dialogs remove from what the user typed: space, tab, ideographic space.

#include <QString>

#include <string>

QString WithoutBlanks(const QString& text);
std::string RemoveBlanks(const std::string& text);
