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
step("two libraries of one program share generated clients" "${WORK}/build/clients_user")
if(EXISTS "${WORK}/build/qml_module_user")
    step("a QML module that a generated QML type is declared to" "${WORK}/build/qml_module_user")
    step("qmllint reads that module" "${CMAKE_COMMAND}" --build "${WORK}/build"
        --target qml_module_user_qmllint)
endif()
if(EXISTS "${WORK}/build/coro_consumer")
    step("co_await on a reply" "${WORK}/build/coro_consumer")
endif()

# Documents that would clash in one target are refused as the project is configured.
foreach(clash header title)
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}/../clash" -B "${WORK}/clash-${clash}"
        "-DCMAKE_PREFIX_PATH=${WORK}/prefix" "-DJSONRPC_PACKAGE=${PACKAGE}" "-DCLASH=${clash}"
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(clash STREQUAL "header")
        set(expected "would make shapes.h, which another document of clients makes")
    else()
        set(expected "would make the same namespace as another document of clients")
    endif()
    string(REPLACE "\n" " " flat "${out}")
    string(REGEX REPLACE " +" " " flat "${flat}")
    if(result EQUAL 0 OR NOT flat MATCHES "${expected}")
        message(FATAL_ERROR "a ${clash} clash was not refused:\n${out}")
    endif()
endforeach()
