#pragma once

#include <QLineEdit>

namespace ovilar {

// A one-line edit for an integer. Reading Number turns text that is not an integer into "0".
class TNumEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int Number READ number WRITE setNumber)

public:
    explicit TNumEdit(QWidget* parent = nullptr);

    // The integer of the text; a text that is not one is replaced by "0" and gives 0.
    int number();
    void setNumber(int value);
};

}  // namespace ovilar
