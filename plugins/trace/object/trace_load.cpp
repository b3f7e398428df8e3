#include "object/qvTrace_obj.h"

// The block is everything the object saves; the host loads it as reference 0.
IOResult qvTrace_obj::Load(ILoad*) { return IO_OK; }
