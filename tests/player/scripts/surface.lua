-- The script-facing surface as a game sees it: every class with its kind and every member with its
-- kind. S: function on the class table; I: function on an object; Srw / Sr: class-wide field, read
-- and write / read only; Irw / Ir: the same on an object.
local surface = {
  {'Script.LuaFileUtils', 'plain', {
    I = {'Dispose', 'AddSearchPath', 'RemoveSearchPath', 'AddSearchBundle', 'FindFile', 'ReadFile', 'FindFileError'},
    S = {'getBuffer', 'GetOSDir'},
    Irw = {'beZip', 'ReadFileProxy', 'ExistsFileProxy', 'LuaFileRaw'},
    Srw = {'MAX_BUFF_SIZE', 'buffer'}, Sr = {'Instance'}}},
  {'FileUtils', 'plain', {
    S = {'getFiles', 'copy', 'exists', 'fileExists', 'AddSearchPath', 'RemoveSeachPath', 'createDir', 'read', 'create',
         'delete', 'writeAppend', 'getSize', 'getLastWriteTime', 'bytesToString', 'Md5Sum', 'DeleteDirectory'}}},
  {'LuaBehaviour', 'component', {
    Irw = {'onStart', 'onEnable', 'onDisable', 'onUpdate', 'onLateUpdate', 'onFixedUpdate', 'onDestroy',
           'onValueChanged', 'values', 'luaPath', 'component'}}},
  {'LuaBehaviour.ValueData', 'plain', {
    Irw = {'key', 'value', 'strValue', 'objValue', 'boolValue', 'type'}}},
  {'AndroidZip', 'component', {
    S = {'init', 'loadZipFile', 'hasZipFile', 'getFileLength'}, I = {'unzip'}, Srw = {'support'}}},
  {'AndroidHelper', 'plain', {
    S = {'LoadFromMemoryAssetBundle', 'LoadFromMemoryAsyncAssetBundle', 'AyncLoadFromMemoryAsyncAssetBundle', 'MiscRead',
         'proxyLuaReadFile', 'init'},
    Srw = {'android', 'ReadFileTypeProxy', 'proxyLuaFilePath'}}},
  {'Codec.Compression.Lzma.SevenZipHelper', 'static', {
    S = {'Compress', 'Decompress', 'StreamDecompress', 'isCompress'}}},
  {'SocketManager', 'plain', {
    S = {'getBufSend', 'threadRun', 'init', 'setup', 'destroy', 'connect', 'close', 'send', 'update'},
    Srw = {'onConnect', 'onDisconnect', 'onRecv'}}},
  {'WebDownload', 'component', {I = {'Download'}}},
  {'Util', 'plain', {S = {'str2file', 'file2str', 'installAPK'}}},
  {'QuarnToIOS', 'plain', {S = {'getIDFA', 'isPhoneX', 'CallStatic'}}},
  {'Misc', 'component', {
    S = {'init'}, I = {'read', 'readBuffer', 'readFile', 'readFileIntPtr'}, Sr = {'MAX_BUFF_SIZE'}}},
  {'Misc.INFO', 'plain', {Irw = {'a', 'b', 'bytes', 'textureFormat', 'list', 'flag'}}},
  {'Eventer', 'component', {
    S = {'add', 'remove'},
    Irw = {'onMouseDown', 'onMouseDrag', 'onMouseUp', 'onMouseClick', 'onCollisionEnter', 'onCollisionExit',
           'onCollisionStay'}}},
  {'DebuggerX', 'component', {Irw = {'AllowDebugging'}}},
  {'RawGraphic', 'component', {
    I = {'Rebuild', 'UpdateMesh'}, Irw = {'mesh', 'texture', 'vertices', 'uv'}, Ir = {'mainTexture'}}},
  {'CommonInterface', 'plain', {
    S = {'PointerClickHandler', 'GetAndroidJavaActivity', 'cameraGray', 'setTable', 'setUV'}}},
  {'YmChat', 'component', {
    I = {'YmInit', 'YmLoginChat', 'YmEnterRoom', 'YmReadySendAudioMsg', 'YmCancleAudioMessage', 'YmBeginSendAudioMsg',
         'YmDownloadAudioFile', 'YmStartPlayAudio', 'YmStopPlayAudio', 'YmSetVolume', 'YmLogout',
         'OnLogin', 'OnLogout', 'OnQueryHistoryMessage', 'OnStartSendAudioMessage', 'OnStopAudioSpeechStatus',
         'OnRecvMessage', 'OnRecvNewMessage', 'OnTranslateTextComplete', 'OnDownload', 'OnDownloadByUrl',
         'OnGetForbiddenSpeakInfo', 'OnJoinRoom', 'OnLeaveRoom', 'OnUserJoinChatRoom', 'OnUserLeaveChatRoom',
         'OnAccusationResultNotify', 'OnPlayCompletion', 'OnGetMicrophoneStatus', 'OnGetContact', 'OnGetUserInfo',
         'OnQueryUserStatus', 'OnUpdateLocation', 'OnGetNearbyObjects', 'OnKickOff', 'OnSendMessageStatus',
         'OnSendAudioMessageStatus', 'OnQueryRoomHistoryMessageFromServer', 'OnGetRecognizeSpeechText', 'OnBlockUser',
         'OnUnBlockAllUser', 'OnGetBlockUsers', 'OnRecordVolumeChange', 'OnLeaveAllRooms', 'OnGetRoomMemberCount',
         'OnGetDistance'},
    Irw = {'loginCb', 'logoutCb', 'enterRoomCb', 'readySendAudioCb', 'beginSendAudioCb', 'sendAudioStatusCb',
           'recvMsgCb', 'downAudioCb', 'playAudioComplete'}}},
  {'YmCustomMessage', 'plain', {
    I = {'Write', 'getBytes', 'Read'},
    Irw = {'chatChannel', 'accountId', 'sendName', 'vipLv', 'guildName', 'teamId', 'errorState', 'bw'}}},
  {'YmStartSendData', 'plain', {Irw = {'requestID', 'errorcode', 'strText', 'strAudioPath', 'duration'}}},
}

-- Callback types nested in their classes' tables: each turns a script function into a callback.
local callbackTypes = {
  'Script.LuaFileUtils.READ_FILE_PROXY', 'Script.LuaFileUtils.EXISTS_FILE_PROXY', 'Script.LuaFileUtils.LUA_FILE_RAW',
  'Misc.CREATE_FILE', 'Misc.DEC', 'Misc.DECH', 'QX.BF.STREAM_DECOMPRESS', 'QX.BF.STREAM_DECOMPRESS_SIZE',
  'AndroidHelper.READ_FILE_TYPE_PROXY',
}

local function lookup(path)
  local t = _G
  for part in path:gmatch('[^.]+') do
    if type(t) ~= 'table' then return nil end
    t = rawget(t, part)
  end
  return t
end

local function instance(path, class, kind)
  if path == 'Script.LuaFileUtils' then return class.Instance end  -- its New replaces the current loader
  if kind == 'component' then return Engine.SceneObject.New('surface ' .. path):AddComponent(class) end
  return class.New()
end

local function check()
  local failures, members = {}, 0
  local function fail(...) failures[#failures + 1] = table.concat({...}, ' ') end
  for _, row in ipairs(surface) do
    local path, kind, kinds = row[1], row[2], row[3]
    local class = lookup(path)
    if type(class) ~= 'table' then
      fail(path, 'is not reachable')
    else
      -- The class's kind: plain classes have New, components and static libraries do not.
      local hasNew = pcall(function() return class.New() end)
      if hasNew ~= (kind == 'plain') then fail(path, 'New', hasNew and 'works' or 'fails') end
      local named = pcall(tostring, class) and (getmetatable(class) or {}).__tostring ~= nil
      if named ~= (kind ~= 'static') then fail(path, '__tostring', named and 'answers' or 'missing') end
      local obj = kind ~= 'static' and instance(path, class, kind) or nil
      if kind == 'component' and not (obj == obj.sceneObject:GetComponent(class)) then fail(path, '__eq') end
      for memberKind, names in pairs(kinds) do
        for _, name in ipairs(names) do
          members = members + 1
          local holder = memberKind:sub(1, 1) == 'S' and class or obj
          local ok, value = pcall(function() return holder[name] end)
          if not ok then
            fail(path .. '.' .. name, 'cannot be read:', tostring(value))
          elseif memberKind == 'S' or memberKind == 'I' then
            if type(value) ~= 'function' then fail(path .. '.' .. name, 'is a', type(value), 'not a function') end
          else
            local written = pcall(function() holder[name] = value end)
            local writable = memberKind:sub(-2) == 'rw'
            if written ~= writable then fail(path .. '.' .. name, writable and 'rejects writes' or 'accepts writes') end
            -- A bound class-wide field goes through its setter; an unknown name would land in the table.
            if holder == class and rawget(class, name) ~= nil then
              fail(path .. '.' .. name, 'is no field of the class')
              rawset(class, name, nil)
            end
          end
        end
      end
    end
  end
  for _, path in ipairs(callbackTypes) do
    local make = lookup(path)
    local ok, cb = pcall(function() return make(function() end) end)
    if not ok or cb == nil then fail(path, 'makes no callback:', tostring(cb)) end
  end
  if rawget(_G, 'LuaFileUtils') ~= nil then fail('LuaFileUtils is a global name') end
  return failures, members
end

function Main()
  local failures, members = check()
  print('surface: ' .. #surface .. ' classes, ' .. members .. ' members, ' .. #callbackTypes .. ' nested callback types, ' ..
        #failures .. ' differences')
  for _, f in ipairs(failures) do print('surface difference: ' .. f) end
  Engine.Application.Quit()
end
