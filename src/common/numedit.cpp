/*
 * An integer line edit that corrects itself: reading unparsable text both returns 0 and rewrites
 * the field.
 */
#include "numedit.h"

#include "common/utils.h"

namespace ovilar {

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent) {
    setNumber(0);
}

int TNumEdit::number() {
    int value = 0;
    if (!TryStrToInt(text(), value))
        setText(QStringLiteral("0"));
    return value;
}

void TNumEdit::setNumber(int value) {
    setText(SafeIntToStr(value));
}

}  // namespace ovilar
