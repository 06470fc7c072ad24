# The fuzz targets: each is one source with LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize
# when it needs one), the libraries it exercises and its corpus in fuzz/corpus/<name>.
# fuzz/CMakeLists.txt links them with libFuzzer; tests/fuzz/CMakeLists.txt links them with
# replay_corpus.cpp, which runs every kept input in the test suite.
set(OVILAR_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(OVILAR_FUZZ_TARGETS
    disag_rm sam4000 rika_sag1 inifile value_cipher sanitize_field print_template
    pass_data_line lookup_answer safe_unzip)
# The libraries whose code the targets run; a fuzz build instruments them.
set(OVILAR_FUZZED_LIBRARIES
    ovilar_machines ovilar_common ovilar_transfer ovilar_print ovilar_online)

# Adds the executable `executable` for fuzz target `name`, built from its source and `ARGN`.
function(ovilar_add_fuzz_target executable name)
  set(libraries_disag_rm ovilar_machines)
  set(libraries_sam4000 ovilar_machines)
  set(libraries_rika_sag1 ovilar_machines)
  set(libraries_inifile ovilar_common)
  set(libraries_value_cipher ovilar_common)
  set(libraries_sanitize_field ovilar_transfer)
  set(libraries_print_template ovilar_print)
  set(libraries_pass_data_line ovilar_online)
  set(libraries_lookup_answer ovilar_online)
  set(libraries_safe_unzip ovilar_online)
  if(name MATCHES "^(disag_rm|sam4000|rika_sag1)$")
    add_executable(${executable} ${OVILAR_FUZZ_DIR}/fuzz_reader.cpp ${ARGN})
    string(TOUPPER "FUZZ_${name}" define)
    target_compile_definitions(${executable} PRIVATE ${define})
  else()
    add_executable(${executable} ${OVILAR_FUZZ_DIR}/fuzz_${name}.cpp ${ARGN})
  endif()
  target_link_libraries(${executable} PRIVATE ${libraries_${name}})
endfunction()
