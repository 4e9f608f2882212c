# The engine's tests, wired once for every platform: tests/engine/CMakeLists.txt (native) and
# windows/CMakeLists.txt (cross-compiled, run under Wine) both call this.
#
# clipsqueeze_engine_tests(ADD_TEST <function> FAKE_FFMPEG <target> [UNDER_WINE])
# <function>(<name> SOURCES ... LIBS ... TIMEOUT <s>) adds one test executable; <target> is the
# scripted stand-in for ffmpeg that the tests place beside a fake executable.
function(clipsqueeze_engine_tests)
    cmake_parse_arguments(ARG "UNDER_WINE" "ADD_TEST;FAKE_FFMPEG" "" ${ARGN})
    set(dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
    cmake_path(GET dir PARENT_PATH tests_dir)
    # Wine starts every process slowly.
    if(ARG_UNDER_WINE)
        set(logic_timeout 60)
        set(runner_timeout 300)
    else()
        set(logic_timeout 30)
        set(runner_timeout 120)
    endif()

    add_library(engine_test_support STATIC "${dir}/engine_test_support.cpp" "${dir}/stress_loop.cpp")
    target_link_libraries(engine_test_support PUBLIC clipsqueeze_core nlohmann_json::nlohmann_json)
    target_include_directories(engine_test_support PUBLIC "${tests_dir}" "${dir}")
    target_compile_definitions(engine_test_support PUBLIC
        CLIPSQUEEZE_FAKE_FFMPEG="$<TARGET_FILE:${ARG_FAKE_FFMPEG}>"
        CLIPSQUEEZE_ENGINE_FIXTURES="${dir}/fixtures"
        CLIPSQUEEZE_SHARED_FIXTURES="${tests_dir}/fixtures")
    add_dependencies(engine_test_support ${ARG_FAKE_FFMPEG})

    # Parsers, argument lists and messages: pure, no child processes.
    cmake_language(CALL ${ARG_ADD_TEST} engine_logic_test
        SOURCES "${dir}/probe_parse_test.cpp" "${dir}/job_logic_test.cpp"
                "${dir}/output_lines_test.cpp" "${dir}/size_plan_test.cpp"
                "${dir}/two_pass_test.cpp" "${dir}/written_outputs_test.cpp"
                "${dir}/encode_plan_test.cpp"
                "${dir}/local_path_test.cpp" "${dir}/output_format_test.cpp"
                "${dir}/queue_book_test.cpp" "${dir}/tone_map_table_test.cpp"
                "${dir}/output_names_test.cpp"
                "${dir}/sample_logic_test.cpp" "${dir}/finished_movie_test.cpp"
                "${dir}/child_stop_test.cpp"
        LIBS engine_test_support TIMEOUT ${logic_timeout})

    # The runner, probe, job and registry against the fake ffmpeg, on any platform.
    cmake_language(CALL ${ARG_ADD_TEST} engine_runner_test
        SOURCES "${dir}/runner_test.cpp" "${dir}/commands_test.cpp" "${dir}/size_job_test.cpp"
                "${dir}/job_safety_test.cpp" "${dir}/hostile_input_test.cpp"
                "${dir}/queue_run_test.cpp" "${dir}/delivery_queue_test.cpp"
                "${dir}/no_video_test.cpp" "${dir}/unfinished_output_test.cpp"
                "${dir}/tone_map_retry_test.cpp"
        LIBS engine_test_support TIMEOUT ${runner_timeout})

    if(NOT WIN32)
        # Starts a child and ends without waiting for it, for the tests of children's lifetimes.
        add_executable(orphan_maker "${dir}/orphan_maker.cpp")
        target_link_libraries(orphan_maker PRIVATE clipsqueeze_core)

        cmake_language(CALL ${ARG_ADD_TEST} engine_posix_test
            SOURCES "${dir}/runner_posix_test.cpp" "${dir}/same_file_posix_test.cpp"
                    "${dir}/size_job_posix_test.cpp" "${dir}/output_safety_posix_test.cpp"
                    "${dir}/probe_posix_test.cpp" "${dir}/absent_file_posix_test.cpp"
            LIBS engine_test_support TIMEOUT 120)
        target_compile_definitions(engine_posix_test PRIVATE
            CLIPSQUEEZE_ORPHAN_MAKER="$<TARGET_FILE:orphan_maker>")
        add_dependencies(engine_posix_test orphan_maker)

        # Debian's ffmpeg on clips generated at test time.
        cmake_language(CALL ${ARG_ADD_TEST} engine_real_ffmpeg_test
            SOURCES "${dir}/real_ffmpeg_test.cpp" "${dir}/queue_real_test.cpp"
                    "${dir}/tone_map_cache_test.cpp"
            LIBS engine_test_support TIMEOUT 180)

        # Every kind of source in the corpus (made once into build/test-media/corpus by its
        # script) through the real job, the outputs checked with ffprobe.
        cmake_language(CALL ${ARG_ADD_TEST} engine_corpus_test
            SOURCES "${dir}/corpus_real_test.cpp"
            LIBS engine_test_support TIMEOUT 900)
        target_compile_definitions(engine_corpus_test PRIVATE
            CLIPSQUEEZE_CORPUS_SCRIPT="${tests_dir}/corpus/make_corpus.py")
        # The same jobs for the suites that play the outputs in other players.
        add_executable(corpus_encode "${dir}/corpus_encode.cpp")
        target_link_libraries(corpus_encode PRIVATE engine_test_support)

        # The samples (estimate, look check, same-look job) on small clips of several kinds,
        # made once into build/test-media/look by their script.
        cmake_language(CALL ${ARG_ADD_TEST} engine_sample_real_test
            SOURCES "${dir}/sample_real_test.cpp"
            LIBS engine_test_support TIMEOUT 600)
        target_compile_definitions(engine_sample_real_test PRIVATE
            CLIPSQUEEZE_LOOK_SET_SCRIPT="${tests_dir}/sample/make_look_set.py")

        # Compression to a size, on noise clips kept in the build tree between runs.
        cmake_language(CALL ${ARG_ADD_TEST} engine_size_real_test
            SOURCES "${dir}/size_job_real_test.cpp"
            LIBS engine_test_support TIMEOUT 600)
        target_compile_definitions(engine_size_real_test PRIVATE
            CLIPSQUEEZE_SIZE_CLIPS="${CMAKE_CURRENT_BINARY_DIR}/size_clips")
    endif()
endfunction()
