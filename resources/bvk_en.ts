<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>选取%1</source>
        <translation>Choose %1</translation>
    </message>
    <message>
        <source>输入%1</source>
        <translation>Enter %1</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>错误，非相关人员请勿操作！</source>
        <translation>Wrong. Authorised staff only!</translation>
    </message>
    <message>
        <source>已经完成</source>
        <translation>has finished</translation>
    </message>
    <message>
        <source>操作软件</source>
        <translation>the program</translation>
    </message>
    <message>
        <source>确定要退出%1吗？</source>
        <translation>Do you really want to quit %1?</translation>
    </message>
    <message>
        <source>已经导出到文件</source>
        <translation> exported to the file</translation>
    </message>
    <message>
        <source>保存失败，请稍后重试</source>
        <translation>: saving failed, please try again later</translation>
    </message>
    <message>
        <source>点击更改颜色</source>
        <translation>Click to change the colour</translation>
    </message>
    <message>
        <source>改变字号可能会造成部分界面显示异常，确定要更改字号吗?</source>
        <translation>Changing the font size may upset the layout of some views. Change the font size?</translation>
    </message>
    <message>
        <source>部分显示需要重启软件才能生效</source>
        <translation>Some views change only after the program restarts</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>加载</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>选取</source>
        <translation>Pick</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>详情</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>缩放</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>平移</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>运行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>检测到磁盘%1空间不足，软件已禁止启动，以防系统或软件运行异常。请清理磁盘空间后重试，如需帮助请联系技术支持</source>
        <translation>The disk%1is short of free space. The program does not start, so that neither the system nor the program runs into trouble. Please free some disk space and try again; technical support can help.</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>文件无法读取</source>
        <translation>The file cannot be read</translation>
    </message>
    <message>
        <source>文件为空</source>
        <translation>The file is empty</translation>
    </message>
    <message>
        <source>文件内容不是%1格式</source>
        <translation>The file's content is not in the %1 format</translation>
    </message>
    <message>
        <source>文件数据已损坏或不完整</source>
        <translation>The file's data is damaged or incomplete</translation>
    </message>
    <message>
        <source>文件中有无效的坐标值</source>
        <translation>The file has invalid coordinates</translation>
    </message>
    <message>
        <source>网格顶点数量超出上限</source>
        <translation>The mesh has more vertices than allowed</translation>
    </message>
    <message>
        <source>文件中没有切层轮廓</source>
        <translation>The file holds no slice contours</translation>
    </message>
    <message>
        <source>文件中没有三角面片</source>
        <translation>The file holds no triangles</translation>
    </message>
    <message>
        <source>不支持此文件格式</source>
        <translation>This file format is not supported</translation>
    </message>
    <message>
        <source>零件数量已达上限</source>
        <translation>The number of parts has reached its limit</translation>
    </message>
    <message>
        <source>导入失败：</source>
        <translation>could not be imported: </translation>
    </message>
    <message>
        <source>另有%1个文件导入失败</source>
        <translation>%1 more files could not be imported</translation>
    </message>
    <message>
        <source>部分文字没有贴在所选面片上（会悬空）</source>
        <translation>part of the text does not rest on the picked faces (it would float)</translation>
    </message>
    <message>
        <source>刻字后的零件不再是封闭的实体</source>
        <translation>the engraved part would no longer be a closed solid</translation>
    </message>
</context>
<context>
    <name>bvk::Layout3D</name>
    <message>
        <source>零件%1</source>
        <translation>part %1</translation>
    </message>
    <message>
        <source>%1失败：%2不是封闭的实体（有开口或自相交），零件保持不变</source>
        <translation>%1 failed: %2 is not a closed solid (it has openings or crosses itself); the parts stay as they were</translation>
    </message>
    <message>
        <source>%1的结果为空，零件保持不变</source>
        <translation>%1 gave an empty result; the parts stay as they were</translation>
    </message>
    <message>
        <source>%1失败，零件保持不变</source>
        <translation>%1 failed; the parts stay as they were</translation>
    </message>
    <message>
        <source>工具体</source>
        <translation>the tool body</translation>
    </message>
    <message>
        <source>%1失败：两个零件都须是三维网格零件，零件保持不变</source>
        <translation>%1 failed: both parts must be 3D mesh parts; the parts stay as they were</translation>
    </message>
    <message>
        <source>三维重建没有结果，零件保持不变</source>
        <translation>The 3D rebuild gave no result; the part stays as it was</translation>
    </message>
    <message>
        <source>抽壳没有结果：零件须是三维网格零件，且比壁厚的两倍厚，零件保持不变</source>
        <translation>Shelling gave no result: the part must be a 3D mesh part thicker than twice the wall; the part stays as it was</translation>
    </message>
    <message>
        <source>零件已经处于所选的摆放方式，没有旋转</source>
        <translation>The parts already lie as chosen; nothing was turned</translation>
    </message>
</context>
<context>
    <name>bvk::SplitPart3D</name>
    <message>
        <source>零件只有一个壳体，未分裂</source>
        <translation>The part has a single shell; it was not split</translation>
    </message>
    <message>
        <source>零件是空心的（有内腔壳体），未分裂</source>
        <translation>The part is hollow (one shell is the wall of a cavity); it was not split</translation>
    </message>
    <message>
        <source>零件的壳体不是封闭的实体（有开口或自相交），未分裂</source>
        <translation>A shell of the part is not a closed solid (it has openings or crosses itself); the part was not split</translation>
    </message>
</context>
<context>
    <name>bvk::Function3D</name>
    <message>
        <source>没有零件被改变</source>
        <translation>No part was changed</translation>
    </message>
</context>
<context>
    <name>bvk::ModifyPart3D</name>
    <message>
        <source>网格简化失败，网格保持不变</source>
        <translation>The simplification failed; the mesh stays as it was</translation>
    </message>
    <message>
        <source>编辑后的网格没有面片，网格保持不变</source>
        <translation>The edited mesh would have no faces; the mesh stays as it was</translation>
    </message>
</context>
<context>
    <name>bvk::MergePart3D</name>
    <message>
        <source>没有可合并的网格，零件保持不变</source>
        <translation>There is no mesh to merge; the parts stay as they were</translation>
    </message>
</context>
<context>
    <name>bvk::ExfoliatePart3D</name>
    <message>
        <source>零件或工具零件没有三维网格，无法剥离</source>
        <translation>The part or the tool part has no 3D mesh; nothing can be peeled</translation>
    </message>
</context>
<context>
    <name>bvk::Support3D</name>
    <message>
        <source>支撑设计没有生成任何支撑网格，零件保持不变</source>
        <translation>The support design gave no support mesh; the parts stay as they were</translation>
    </message>
</context>
</TS>
