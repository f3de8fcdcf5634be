// kq57 takes no options; command-line arguments are ignored.
#include "app/screen.h"

#include <clocale>

int main() {
    // The terminal backend needs the user's locale for its UTF-8 output of code page 437.
    setlocale(LC_ALL, "");
    return programMain();
}
