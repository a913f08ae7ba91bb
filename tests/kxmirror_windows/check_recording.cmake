# Reads the recordings that kxmirror.exe wrote under wine with the host's ffprobe (its output
# to files) and checks the streams each holds.
#   cmake -DFFPROBE=... -DRECORDINGS=a.mp4;b.mkv -DHOST_SERVER=... -P check_recording.cmake
# (each report goes to the recording's name with ".probe.txt" added)
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${HOST_SERVER}")
  # The sessions skip too: the recording is only made with the host's fake device server.
  message(STATUS "kxmirror-windows-skip: no host fake device server at ${HOST_SERVER}")
  return()
endif()
foreach(RECORDING IN LISTS RECORDINGS)
  set(REPORT "${RECORDING}.probe.txt")
  execute_process(
    COMMAND "${FFPROBE}" -v error -count_packets
            -show_entries stream=codec_type,codec_name,width,height,nb_read_packets
            -of default=noprint_wrappers=1 "${RECORDING}"
    OUTPUT_FILE "${REPORT}" ERROR_FILE "${REPORT}.err" RESULT_VARIABLE status TIMEOUT 60)
  file(READ "${REPORT}" report)
  if(NOT status EQUAL 0)
    file(READ "${REPORT}.err" errors)
    message(FATAL_ERROR "ffprobe could not read ${RECORDING} (${status}):\n${errors}")
  endif()
  foreach(expected "codec_type=video" "codec_name=h264" "width=320" "height=240" "codec_type=audio" "codec_name=opus")
    string(FIND "${report}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "no ${expected} in the recording:\n${report}")
    endif()
  endforeach()
  # Three seconds at 30 frames a second: well over 30 video packets.
  string(REGEX MATCH "codec_type=video[^c]*nb_read_packets=([0-9]+)" match "${report}")
  if(NOT match OR CMAKE_MATCH_1 LESS 30)
    message(FATAL_ERROR "too few video packets in the recording:\n${report}")
  endif()
  message(STATUS "recording read back:\n${report}")
endforeach()
