target_sources(quarn_serve PRIVATE
    serve/form_text.cpp
    serve/listen_address.cpp
    serve/privileges.cpp
    serve/event_log.cpp
    serve/server.cpp
    serve/teacher_key.cpp
    serve/web_files.cpp
)
