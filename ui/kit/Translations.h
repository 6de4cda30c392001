#pragma once

// The interface language: the program's translator ("bvk", every language but 0, whose texts
// are the Chinese sources) and Qt's "qt" and "qtbase" translators (languages 0 and 2 to 16),
// loaded from "<application directory>/translations/<prefix>_<code>.qm". GUI thread only.

// Makes the language current and stores it in the setting "tr_lang"; -1 reloads the current
// one, the current one itself changes nothing. A missing file leaves its translator out, so
// those texts stay in their source language.
void loadTranslations(int language);

class QWidget;

// Which text of a widget gf_keepTranslated looks after: a button's or label's own text, or the
// tooltip of any widget.
enum class KeptText { Text, ToolTip };

// Keeps a text that a widget was given once, outside its form's text pass, in the current
// language: on every language change it is translated again from context and source (both
// must outlive the widget, as string literals do), unless the widget's own text pass has set
// another text meanwhile. Call it right after setting the text.
void gf_keepTranslated(QWidget* widget, KeptText which, const char* context, const char* source);
