#pragma once
// The scene node that holds an object or a modifier.
#include "host/node.h"
#include "host/ref.h"

// Asks the dependents of target for their node handle; null when no node answers.
INode* FindObjectNode(ReferenceTarget* target);
