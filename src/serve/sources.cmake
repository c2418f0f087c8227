target_sources(quarn_serve PRIVATE
    serve/client_address.cpp
    serve/connection_caps.cpp
    serve/form_text.cpp
    serve/host_names.cpp
    serve/listen_address.cpp
    serve/privileges.cpp
    serve/server.cpp
    serve/teacher_key.cpp
    serve/web_files.cpp
    serve/wrong_keys.cpp
)
