#pragma once
// Owns a decomposition and its children (the compound does not delete them).
#include <memory>

#include "decomposition/btHACDCompoundShape.h"

namespace decomposition_test {

struct Owned {
    std::unique_ptr<btHACDCompoundShape> shape;
    explicit Owned(btHACDCompoundShape* s) : shape(s) {}
    ~Owned() {
        for (int i = 0; i < shape->getNumChildShapes(); ++i) delete shape->getChildShape(i);
    }
};

}  // namespace decomposition_test
