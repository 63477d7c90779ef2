# Writes tollamere-cli's manual page from its own help texts, so the two never disagree.
# cmake -DCLI=path/to/tollamere-cli -DVERSION=x.y.z -DOUTPUT=tollamere-cli.1 -P makeman.cmake

function(roff_text text out)
    # Backslashes first, then lines that would read as requests.
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(help_of args out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ${CLI} ${args}
                    OUTPUT_VARIABLE help RESULT_VARIABLE code)
    if(NOT code EQUAL 0)
        message(FATAL_ERROR "${CLI} ${args} failed: ${code}")
    endif()
    roff_text("${help}" help)
    set(${out} "${help}" PARENT_SCOPE)
endfunction()

help_of("--help" main)
set(page ".TH TOLLAMERE-CLI 1 \"\" \"Tollamere ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\ntollamere\\-cli \\- read the timecode of shoot clips and render transcription files\n")
string(APPEND page ".SH SYNOPSIS\n.nf\n${main}.fi\n")
string(APPEND page ".SH DESCRIPTION\n")
string(APPEND page "The headless front end of Tollamere: what it prints is what the window would show. ")
string(APPEND page "It only reads the settings; it never writes them.\n")
foreach(command tc info scan sync render retime)
    help_of("${command};--help" help)
    string(TOUPPER "${command}" title)
    string(APPEND page ".SH ${title}\n.nf\n${help}.fi\n")
endforeach()
string(APPEND page ".SH EXIT STATUS\n0 on success, 1 when the work did not succeed, 2 for a bad call; ")
string(APPEND page "render exits 130 after SIGINT and 143 after SIGTERM.\n")
string(APPEND page ".SH SEE ALSO\n.BR ffmpeg (1),\n.BR ffprobe (1)\n")
file(WRITE ${OUTPUT} "${page}")
