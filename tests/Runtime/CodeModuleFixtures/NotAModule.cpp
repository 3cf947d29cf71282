// A valid shared object that exports no module table.
extern "C" int ek_test_not_a_module() { return 7; }
