// What a first game needs that the types of the script API do not say: the numbers `Eventer.add`
// takes, and the rules of the first scene (who gets a click, when the loading screen goes). The
// reference prints them; the language-server definitions carry the numbers as a named alias.
#pragma once
#include <string>

// Markdown: the rules, for the top of the reference.
std::string firstGameRules();
// Markdown after a class's member table ("" for most classes).
std::string classNotes(const std::string& className);
// Language-server aliases of the numbered arguments, and the alias a function's nth argument
// (from 1, after self) takes ("" when it takes none).
std::string lsAliases();
std::string lsArgumentAlias(const std::string& className, const std::string& member, int n);
