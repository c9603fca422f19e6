# Run by CTest after the discovery of peres_tests: every test also carries "parser".
if(peres_tests_TESTS)
  set_tests_properties(${peres_tests_TESTS} PROPERTIES LABELS "peres;parser")
endif()
