// A plug-in module that cannot load: it needs a symbol nothing provides.
extern "C" int qv_symbol_nobody_provides();

extern "C" __attribute__((visibility("default"))) int LibNumberClasses() { return qv_symbol_nobody_provides(); }
