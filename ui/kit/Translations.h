#pragma once

// The interface language: the program's translator ("bvk", every language but 0, whose texts
// are the Chinese sources) and Qt's "qt" and "qtbase" translators (languages 0 and 2 to 16),
// loaded from "<application directory>/translations/<prefix>_<code>.qm". GUI thread only.

// Makes the language current and stores it in the setting "tr_lang"; -1 reloads the current
// one, the current one itself changes nothing. A missing file leaves its translator out, so
// those texts stay in their source language.
void loadTranslations(int language);
