// lettrix-server: placeholder until the HTTP layer lands.
#include <iostream>
int main() {
    std::cerr << "lettrix-server: not built yet\n";
    return 1;
}
