# Installs the build into a fresh prefix, configures and builds the consumer against that prefix
# alone, and runs it. Called by CTest with BUILD, SOURCE, WORK and PACKAGE set.
file(REMOVE_RECURSE "${WORK}")

function(step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed:\n${out}")
    endif()
    message("${out}")
endfunction()

step("install" "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${WORK}/prefix")
step("configure" "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/build"
    "-DCMAKE_PREFIX_PATH=${WORK}/prefix" "-DJSONRPC_PACKAGE=${PACKAGE}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
step("build" "${CMAKE_COMMAND}" --build "${WORK}/build" --parallel)
step("run" "${WORK}/build/consumer")
step("import the QML module" "${WORK}/build/qml_import")
